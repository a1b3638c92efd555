select e.codigo_empresa,
       e.razao_social,
       c.logradouro,
       c.bairro,
       ci.nome cidade,
       ci.uf,
       e.cep
  from karvo_fis.empresa e, karvo_fin.cep c, karvo_fin.cidade ci
 where e.cep = c.cep (+)
   and c.codigo_cidade = ci.id_cidade (+)
   and e.codigo_empresa = :codigo_empresa
